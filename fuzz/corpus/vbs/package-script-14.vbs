'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Currencies"
Function Main()
	Dim lCurrencyCode, lCurrencyName, lRounding, lEMU, lResult, lFound, lDecimals
	lCurrencyCode = Trim(DTSSource("Col001"))
	lCurrencyName = DTSSource("Col002")
	lRounding = DTSSource("Col004")
	lRounding = StrToNum(lRounding)
	lEMU = DTSSource("Col005")
	If Not CheckRequiredFields(Array(lCurrencyName, "Currency Name")) Then
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	lResult = DTSLookups("FindKey").Execute(lCurrencyCode)
	lFound = Not IsEmpty(lResult)
	lDecimals = -Log10(lRounding)
	If lDecimals < 0 Or lDecimals > 2 Then
		LogException DTS_STEP, "Invalid 'decimals' setting (" & lDecimals & "): decimals must be between 0 and 2", 1, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	DTSDestination("CURRENCYCODE") = lCurrencyCode
	DTSDestination("CURRENCYNAME") = lCurrencyName
	' The company file may write the home currency with leading blanks
	If lCurrencyCode = LTrim(DTSGlobalVariables("HomeCurrency").Value) Then
		DTSDestination("HOMECURRENCY") = 1
	Else
		DTSDestination("HOMECURRENCY") = 0
	End If
	' and the Euro currency too (its line feeds already removed)
	If lCurrencyCode = LTrim(DTSGlobalVariables("EuroCurrency").Value) Then
		DTSDestination("EURO") = 1
		DTSDestination("EPC") = 1
	Else
		DTSDestination("EURO") = 0
		If lEMU = "1" Then
			DTSDestination("EPC") = 1
		Else
			DTSDestination("EPC") = 0
		End If
	End If
	' DECIMALS is a whole number: the nearest one, so 0.01 gives 2 decimals.
	DTSDestination("DECIMALS") = Round(lDecimals)
	If lFound Then
		Main = DTSTransformstat_UpdateQuery
	Else
		Main = DTSTransformstat_InsertQuery
	End If
End Function
' ------------------------------------------------------------------------------
' Function Log10
'
Function Log10(X)
	If X <= 0 Then
		Log10 = 0
	Else
		Log10 = Log(X) / Log(10)
	End If
End Function
' ------------------------------------------------------------------------------
' Function StrToNum
' Locale-insensitive version of CDbl(): always assumes "." for decimal separator
'
Function StrToNum( iNumStr )
	If CDbl("1.1") = 11 Then
		iNumStr = Replace(iNumStr, ".", ",")
	End If
	StrToNum = CDbl(iNumStr)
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