'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Function Main()
   ' Look for Commodity Code to determine whether Commodity Code can be inserted.
   Dim lCommodityCode, lFound, lResult
   lCommodityCode = Trim(DTSSource("Col001"))
   lResult = DTSLookups("FindCommodityCode").Execute(lCommodityCode)
   if IsEmpty(lResult) then
      lFound = false
   else
      lFound = true
   end if
   if lFound then
      Main = DTSTransformStat_SkipRow
   else
      DTSDestination("COMMODITYCODE") = lCommodityCode
      DTSDestination("DESCRIPTION") = DTSSource("Col002")
      Main = DTSTransformStat_OK
   end if
End Function