'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Products"
Function Main()
   Dim lPartNr, lDescription, lManufacturer, lItemType, lCompanyNr, lProductID
   Dim lCommodityCode, lResult
   lPartNr = LTrim(DTSSource("Col001"))
   lDescription = DTSSource("Col002")
   ' Without a description the part number describes the product
   if IsNull(lDescription) then
       lDescription = lPartNr
       LogException DTS_STEP, "Description is empty", 0, "Partnr used for description"
   end if
   lManufacturer = LTrim(DTSSource("Col003"))
   lItemType = DTSSource("Col004")
   lCompanyNr = DTSSource("Col006")
   ' Only a product that the sales or purchase products created is completed
   lProductID = DTSLookups("FindKey").Execute(lPartNr, lCompanyNr)
   if IsEmpty(lProductID) then
       LogException DTS_STEP, "ERROR - Product not found from previous DTS step - skipping this product because it doesn't exist", 1, ""
       Main = DTSTransformStat_SkipRow
       exit function
   end if
   ' A commodity code that COMMODITY does not hold is left out
   lCommodityCode = DTSSource("Col005")
   if not IsNull(lCommodityCode) and not IsEmpty(lCommodityCode) then
       lCommodityCode = Trim(lCommodityCode)
       lResult = DTSLookups("FindCommodity").Execute(lCommodityCode)
       if IsEmpty(lResult) then
           LogException DTS_STEP, "Commodity code " & lCommodityCode & " does not exist", 0, "CommodityCode set to null"
           lCommodityCode = Null
       end if
   else
       lCommodityCode = Null
   end if
   DTSDestination("PRODUCTID") = lProductID
   DTSDestination("COMPANYNR") = lCompanyNr
   if lManufacturer <> "" then
       DTSDestination("MANUFACTURERID") = lManufacturer
   end if
   DTSDestination("PRODUCTDESCRIPTION") = lDescription
   DTSDestination("COMMODITYCODE") = lCommodityCode
   ' Item type 3 is configurable; 1, 2, 4 and 5 are service items
   if lItemType = "3" then
       DTSDestination("CONFIGURABLE") = 1
   else
       DTSDestination("CONFIGURABLE") = 0
   end if
   if lItemType = "1" or lItemType = "2" or lItemType = "4" or lItemType = "5" then
       DTSDestination("SERVICEITEM") = 1
   else
       DTSDestination("SERVICEITEM") = 0
   end if
   Main = DTSTransformstat_UpdateQuery
End Function
' ------------------------------------------------------------------------------
' Function CheckRequiredFields
'
Function CheckRequiredFields(iFields)
	Dim lIndex
	CheckRequiredFields = True
	For lIndex = 0 To UBound(iFields) Step 2
		If IsNull(iFields(lIndex)) Then
			LogException DTS_STEP, iFields(lIndex + 1) & " is empty", 1, ""
			CheckRequiredFields = False
			Exit Function
		End If
	Next
End Function
' ------------------------------------------------------------------------------
' Function LogException
'
Function LogException(iTaskName, iErrorDesc, iErrorLevel, iNotes)
	Dim lLogFile, lSourceRow, lIndex
	on error resume next
	lSourceRow = ""
	For lIndex = 1 To DTSSource.Count
		If lIndex > 1 Then lSourceRow = lSourceRow & ", "
		If IsNull(DTSSource(lIndex).Value) Then
			lSourceRow = lSourceRow & DTSSource(lIndex).Name & "=""null"""
		Else
			lSourceRow = lSourceRow & DTSSource(lIndex).Name & "=""" & DTSSource(lIndex).Value & """"
		End If
	Next
	Set lLogFile = DTSGlobalVariables("LogObj").Value
	lLogFile.WriteLine "DTS task name: " & iTaskName
	lLogFile.WriteLine "Exception occurred: " & iErrorDesc
	lLogFile.WriteLine "Source row: " & lSourceRow
	If iErrorLevel = 0 Then
		lLogFile.WriteLine "Severity: 0 (add the row)"
	Else
		lLogFile.WriteLine "Severity: 1 (skip the row - do not add)"
	End If
	If iNotes <> "" Then lLogFile.WriteLine "Notes: " & iNotes
	lLogFile.WriteLine ""
	If iErrorLevel = 0 Then
		LogException = DTSTransformStat_OK
	Else
		LogException = DTSTransformStat_SkipRow
	End If
	on error goto 0
End Function