'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Sales products"
Function Main()
   Dim lPartNr, lUnitCode, lTaxCode, lCompanyNr, lResult
   ' The part number without leading blanks; unit, tax code and company as read
   lPartNr = LTrim(DTSSource("Col001"))
   lUnitCode = DTSSource("Col002")
   lTaxCode = DTSSource("Col004")
   lCompanyNr = DTSSource("Col005")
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
   ' The tax code is the last two characters of the ERP's; one that
   ' TAXCODES does not hold is left out
   if not IsNull(lTaxCode) then
       lTaxCode = Right(Trim(lTaxCode),2)
       lResult = DTSLookups("FindTaxcode").Execute(lTaxCode)
       if IsEmpty(lResult) then
           LogException DTS_STEP, "Warning: Tax code (" & lTaxCode & ") not found - tax code set to NULL", 0, ""
           lTaxCode = Null
       end if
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
   DTSDestination("UNITCODE") = lUnitCode
   DTSDestination("COMPANYNR") = lCompanyNr
   DTSDestination("TAXCODE") = lTaxCode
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