'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Currency Rates"
Function Main()
	Dim lCurrencyBase, lCurrencyCode, lEffDate, lSalesRate, lRateFactor, lExprInBase
	Dim lResult, lFound, lCurrency, lIsEPC, lIsHome
	' Only sales rates whose base is the home currency.
	If IsNull(DTSSource("Col003")) Then
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	If DTSSource("Col003") <> DTSGlobalVariables("SalesRateType").Value Then
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	lCurrencyBase = DTSSource("Col001")
	If IsNull(lCurrencyBase) Then
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	' Both codes without their leading blanks, as the currencies are stored
	If LTrim(lCurrencyBase) <> LTrim(DTSGlobalVariables("HomeCurrency").Value) Then
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	lCurrencyCode = DTSSource("Col002")
	lEffDate = DTSSource("Col004")
	lExprInBase = DTSSource("Col007")
	lSalesRate = DTSSource("Col005")
	lSalesRate = StrToNum(lSalesRate)
	lRateFactor = DTSSource("Col006")
	lRateFactor = StrToNum(lRateFactor)
	on error resume next
	lEffDate = StrToDate(lEffDate)
	If Err.Number <> 0 Then
		on error goto 0
		LogException DTS_STEP, "Invalid effective date", 1, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	on error goto 0
	lResult = DTSLookups("FindKey").Execute(lCurrencyCode, lEffDate)
	lFound = IsArray(lResult)
	lCurrency = DTSLookups("FindCurrency").Execute(lCurrencyCode)
	If Not IsArray(lCurrency) Then
		LogException DTS_STEP, "Currency was not found", 1, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	' A Null flag counts as not set.
	lIsEPC = False
	If Not IsNull(lCurrency(0)) Then
		If lCurrency(0) Then lIsEPC = True
	End If
	lIsHome = False
	If Not IsNull(lCurrency(1)) Then
		If lCurrency(1) Then lIsHome = True
	End If
	DTSDestination("CURRENCYCODE") = lCurrencyCode
	DTSDestination("EFFECTIVEDATE") = lEffDate
	' A rate expressed in the home currency is inverted.
	If lExprInBase = "1" Then
		If lSalesRate > 0 Then lSalesRate = 1 / lSalesRate
	End If
	If lIsHome Then
		DTSDestination("EUROSALESRATE") = 0
		DTSDestination("HOMESALESRATE") = 1
		LogMessage DTS_STEP, "Warning: ", "Home currency -- Home Sales Rate set to 1 and Euro Sales Rate set to 0", 0, ""
	ElseIf lIsEPC Then
		DTSDestination("EUROSALESRATE") = lSalesRate
		DTSDestination("HOMESALESRATE") = Null
	Else
		DTSDestination("HOMESALESRATE") = lSalesRate
		DTSDestination("EUROSALESRATE") = Null
	End If
	DTSDestination("RATEFACTOR") = lRateFactor
	If lFound Then
		Main = DTSTransformstat_UpdateQuery
	Else
		Main = DTSTransformstat_InsertQuery
	End If
End Function
' ------------------------------------------------------------------------------
' Function StrToDate
'
Function StrToDate( iDateStr )
	Dim lSeconds, lMoment
	lSeconds = CLng(iDateStr)
	lMoment = DateAdd("s", lSeconds, CDate("01-01-1970 00:00:00"))
	If VarType(DTSGlobalVariables("LocalTimeBias").Value) = vbEmpty Then
		DTSGlobalVariables("LocalTimeBias").Value = GetLocalTimeBias()
	End If
	lMoment = DateAdd("n", DTSGlobalVariables("LocalTimeBias").Value, lMoment)
	StrToDate = DateValue(lMoment)
End Function
' ------------------------------------------------------------------------------
' Function GetLocalTimeBias
'
Function GetLocalTimeBias()
	Dim lShell, lBias
	Set lShell = CreateObject("WScript.Shell")
	on error resume next
	lBias = -CLng(lShell.RegRead("HKLM\SYSTEM\CurrentControlSet\Control\TimeZoneInformation\Bias"))
	If Err.Number <> 0 Then
		lBias = 0
		LogMessage DTS_STEP, "Warning: ", "Time zone bias set to 0", 0, "Err. = " & Err.Number & ", Description = " & Err.Description
	End If
	on error goto 0
	GetLocalTimeBias = lBias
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