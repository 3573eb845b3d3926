'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import tempAddresses"
' Every address of the ERP is staged, suppliers' and customers' alike;
' the supplier and customer imports pick theirs later by address code.
Function Main()
	Dim lAddressCode, lName1, lName2, lStreet1, lStreet2, lCity1, lCity2
	Dim lZipCode, lPhone, lFax, lCountryCode, lState
	lAddressCode = Trim(DTSSource("Col001"))
	lName1 = DTSSource("Col002")
	lName2 = DTSSource("Col003")
	lStreet1 = DTSSource("Col004")
	lStreet2 = DTSSource("Col005")
	lCity1 = DTSSource("Col006")
	lCity2 = DTSSource("Col007")
	lZipCode = DTSSource("Col008")
	lPhone = DTSSource("Col009")
	lFax = DTSSource("Col010")
	lCountryCode = DTSSource("Col011")
	lState = DTSSource("Col012")
	If Not CheckRequiredFields(Array(lName1, "Customer Name")) Then
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	' The table numbers the rows itself.
	DTSDestination("ADDRESSID") = 0
	DTSDestination("NAME1") = lName1
	DTSDestination("NAME2") = lName2
	DTSDestination("STREET1") = lStreet1
	DTSDestination("STREET2") = lStreet2
	DTSDestination("CITY1") = lCity1
	DTSDestination("CITY2") = lCity2
	If IsNull(lZipCode) Then
		DTSDestination("ZIPCODE") = ""
	Else
		DTSDestination("ZIPCODE") = lZipCode
	End If
	DTSDestination("PHONE") = lPhone
	DTSDestination("FAX") = lFax
	If IsNull(lCountryCode) Then
		DTSDestination("COUNTRYCODE") = "USA"
	Else
		DTSDestination("COUNTRYCODE") = LTrim(lCountryCode)
	End If
	DTSDestination("STATEPROVINCE") = lState
	DTSDestination("ADDRESSCODE") = lAddressCode
	Main = DTSTransformStat_OK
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