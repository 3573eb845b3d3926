'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Customers - Sold-to BP's"
Function Main()
	Dim lBPCode, lOrderDiscount, lBpID, lResult, lFound, lTempBP, lCustName
	lBPCode = LTrim(DTSSource("Col001"))
	lOrderDiscount = DTSSource("Col002")
	If IsNull(lOrderDiscount) Then
		lOrderDiscount = 0
	Else
		lOrderDiscount = StrToNum(lOrderDiscount)
	End If
	lBpID = DTSLookups("FindCustomerBP").Execute(lBPCode)
	If IsEmpty(lBpID) Then
		LogException DTS_STEP, "ERROR - KVQ Customer code " & lBPCode & " not found in BUSINESSPARTNER table", 1, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	lBpID = CDbl(lBpID)
	lResult = DTSLookups("FindCustomer").Execute(lBpID)
	lFound = Not IsEmpty(lResult)
	lTempBP = DTSLookups("FindTempBP").Execute(lBPCode)
	If IsEmpty(lTempBP) Then
		LogException DTS_STEP, "ERROR - BusinessPartner code " & lBPCode & " not found in source businesspartner table tempBUSINESSPARTNER", 1, ""
		Main = DTSTransformstat_SkipRow
		Exit Function
	End If
	lCustName = lTempBP(0)
	If Not CheckRequiredFields(Array(lCustName, "Customer Name")) Then
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	DTSDestination("BUSINESSPARTNERID") = lBpID
	DTSDestination("CUSTOMERNAME") = lCustName
	DTSDestination("ORDERDISCOUNTPERC") = lOrderDiscount
	If lFound Then
		Main = DTSTransformstat_UpdateQuery
	Else
		Main = DTSTransformstat_InsertQuery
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