'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Company Data"
Const CURRCODE_EURO = "XEU"
Function Main()
	Dim lHomeCurrency, lSalesRateType, lEuroCurrency, lCompany, lExportCompany
	lHomeCurrency = DTSSource("Col005")
	lSalesRateType = DTSSource("Col007")
	lEuroCurrency = DTSSource("Col009")
	lCompany = Trim(DTSSource("Col001"))
	lExportCompany = Trim(DTSSource("Col010"))
	' No exporting company: the row is the exporting company's own.
	If IsNull(lExportCompany) Then lExportCompany = lCompany
	If lCompany <> lExportCompany Then
		LogMessage DTS_STEP, "NOTE: ", "Skipped company: comp.nr. different from exported company", 0, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	LogMessage DTS_STEP, "NOTE: ", "Importing company data (home currency, euro currency, sales rate type)", 0, ""
	If Not IsNull(lHomeCurrency) Then
		If lHomeCurrency <> "" Then
			DTSGlobalVariables("HomeCurrency").Value = lHomeCurrency
			LogMessage DTS_STEP, "NOTE: ", "Home currency set to " & lHomeCurrency, 0, ""
		End If
	End If
	If Not IsNull(lSalesRateType) Then
		If lSalesRateType <> "" Then
			DTSGlobalVariables("SalesRateType").Value = lSalesRateType
			LogMessage DTS_STEP, "NOTE: ", "Sales rate type set to " & lSalesRateType, 0, ""
		End If
	End If
	' The last field of the file's last row may bring the row's line feed along.
	If IsNull(lEuroCurrency) Then
		lEuroCurrency = ""
	Else
		lEuroCurrency = Replace(lEuroCurrency, Chr(10), "")
	End If
	If lEuroCurrency = "" Then
		lEuroCurrency = CURRCODE_EURO
		LogMessage DTS_STEP, "NOTE: ", "Euro currency set to default value - " & lEuroCurrency, 0, ""
	Else
		LogMessage DTS_STEP, "NOTE: ", "Euro currency set to " & lEuroCurrency, 0, ""
	End If
	DTSGlobalVariables("EuroCurrency").Value = lEuroCurrency
	Main = DTSTransformStat_SkipRow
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
' ------------------------------------------------------------------------------
' Function LogMessage
'
Function LogMessage(iTaskName, iTitle, iErrorDesc, iErrorLevel, iNotes)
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
	lLogFile.WriteLine iTitle & iErrorDesc
	lLogFile.WriteLine "Source row: " & lSourceRow
	If iErrorLevel = 0 Then
		lLogFile.WriteLine "Severity: 0 (add the row)"
	Else
		lLogFile.WriteLine "Severity: 1 (skip the row - do not add)"
	End If
	If iNotes <> "" Then lLogFile.WriteLine "Notes: " & iNotes
	lLogFile.WriteLine ""
	on error goto 0
End Function