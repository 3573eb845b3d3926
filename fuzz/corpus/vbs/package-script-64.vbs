'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Purchase products"
Function Main()
   Dim lPartNr, lSupplierCode, lCompanyNr, lUnitCode, lResult
   ' Part number and supplier code without leading blanks; company and unit as read
   lPartNr = LTrim(DTSSource("Col001"))
   lSupplierCode = LTrim(DTSSource("Col002"))
   lCompanyNr = DTSSource("Col004")
   lUnitCode = DTSSource("Col005")
   ' The unit is required
   if not CheckRequiredFields( Array(lUnitCode, "Unit Code") ) then
       Main = DTSTransformStat_SkipRow
       exit function
   end if
   ' and must be stored in UNIT
   lUnitCode = Trim(lUnitCode)
   lResult = DTSLookups("FindUnit").Execute(lUnitCode)
   if IsEmpty(lResult) then
       LogException DTS_STEP, "ERROR - Unit code (" & lUnitCode & ") not found", 1, ""
       Main = DTSTransformStat_SkipRow
       exit function
   end if
   ' The supplier: the business partner that carries the supplier code
   Dim lBpID
   if not IsEmpty(lSupplierCode) and not IsNull(lSupplierCode) then
       lBpID = DTSLookups("FindSupplierBP").Execute(lSupplierCode)
   end if
   ' Find the product by part number and company
   Dim lFound, lProductID
   lFound = false
   lProductID = DTSLookups("FindKey").Execute(lPartNr, lCompanyNr)
   if not IsEmpty(lProductID) then
       lFound = true
   end if
   if lFound then
       DTSDestination("PRODUCTID") = lProductID
   else
       ' A preliminary product, completed by the product details
       DTSDestination("PARTNUMBER") = lPartNr
       DTSDestination("PRODUCTDESCRIPTION") = "-"
       DTSDestination("CONFIGURABLE") = 0
   end if
   if not IsEmpty(lBpID) then
       DTSDestination("BUSINESSPARTNERID") = lBpID
   end if
   DTSDestination("UNITCODE") = lUnitCode
   DTSDestination("COMPANYNR") = lCompanyNr
   ' The delivery lead time in days
   Dim lSupplyTime, lSupplyTimeUnit, lremainder
   lSupplyTime = Trim(DTSSource("Col006"))
   if IsNull(lSupplyTime) or lSupplyTime = "" then
       lSupplyTime = 0
   else
       lSupplyTime = CInt(lSupplyTime)
       lSupplyTimeUnit = CInt(Trim(DTSSource("Col007")))
       ' The ERP's time units: 5 hours, 10 days, 15 months, 20 years.
       ' The product always counts days: hours rounded up, a month 30, a year 365
       if lSupplyTimeUnit = 5 then
           lremainder = lSupplyTime Mod 24
           lSupplyTime = Int(CDbl(lSupplyTime) / 24)
           if lremainder > 0 then
               lSupplyTime = lSupplyTime + 1
           end if
       end if
       if lSupplyTimeUnit = 15 then
           lSupplyTime = lSupplyTime * 30
       end if
       if lSupplyTimeUnit = 20 then
           lSupplyTime = lSupplyTime * 365
       end if
   end if
   DTSDestination("DELIVERYLEADTIME") = lSupplyTime
   if lFound then
       Main = DTSTransformstat_UpdateQuery
   else
       Main = DTSTransformstat_InsertQuery
   end if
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