'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Product Prices"
Function Main()
   ' The home currency is looked up on the first row of a run only
   Dim lHomeCurrency
   lHomeCurrency = DTSGlobalVariables("HomeCurrency").Value
   If lHomeCurrency = "<none>" Then
      lHomeCurrency = DTSLookups("FindHomeCurrency").Execute("")
      If IsEmpty(lHomeCurrency) Then lHomeCurrency = ""
      If lHomeCurrency = "" Then
         LogException DTS_STEP, "No home currency found - cannot import prices", 1, ""
      End If
      DTSGlobalVariables("HomeCurrency").Value = lHomeCurrency
   End If
   If lHomeCurrency = "" Then
      Main = DTSTransformStat_SkipRow
      Exit Function
   End If
   ' The part number and the company as the product import writes them; the price untrimmed
   Dim lPartnr, lCompanyNr, lPrice
   lPartnr = LTrim(DTSSource("Col001"))
   lCompanyNr = DTSSource("Col005")
   lPrice = DTSSource("Col003")
   If IsNull(lPrice) Then
      LogException DTS_STEP, "Price is empty", 1, ""
      Main = DTSTransformStat_SkipRow
      Exit Function
   End If
   ' The price as the history holds it: four decimals, rounded half away from zero
   lPrice = RoundToScale(StrToNum(lPrice), 4)
   ' The product of the row's company, else the product without a company
   Dim lProductId
   lProductId = DTSLookups("FindProduct").Execute(lPartnr, lCompanyNr)
   If IsEmpty(lProductId) Then
      LogException DTS_STEP, "Product not found", 1, ""
      Main = DTSTransformStat_SkipRow
      Exit Function
   End If
   ' An unchanged price adds nothing to the history; both sides have four decimals
   Dim lCurrentPrice
   lCurrentPrice = DTSLookups("FindCurrentPrice").Execute(lProductId, lHomeCurrency)
   If Not IsEmpty(lCurrentPrice) Then
      If StrToNum(lCurrentPrice) = lPrice Then
         Main = DTSTransformStat_SkipRow
         Exit Function
      End If
   End If
   DTSDestination("PRODUCTID") = lProductId
   DTSDestination("EFFECTIVEDATE") = Date
   DTSDestination("CURRENCYCODE") = lHomeCurrency
   DTSDestination("PRICE") = lPrice
   Main = DTSTransformStat_OK
End Function
' ------------------------------------------------------------------------------
' Function RoundToScale
' A number at the given decimals, rounded half away from zero
'
Function RoundToScale( iNumber, iScale )
	Dim lScaled
	' The scaled number to the 15 digits that a Double holds, without its binary error
	lScaled = CDbl(CStr(iNumber * 10 ^ iScale))
	RoundToScale = Sgn(lScaled) * Int(Abs(lScaled) + 0.5) / 10 ^ iScale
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