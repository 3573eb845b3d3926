'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Customers - Ship-to BP's"
Function Main()
	Dim lBPCode, lCarrierCode, lBpID, lResult
	lBPCode = LTrim(DTSSource("Col001"))
	lCarrierCode = LTrim(DTSSource("Col002"))
	If IsNull(lCarrierCode) Then
		' No transport carrier for this customer (do not log this occurrence because it is not exceptional)
		Main = DTSTransformstat_SkipRow
		Exit Function
	End If
	lResult = DTSLookups("FindCarrier").Execute(lCarrierCode)
	If IsEmpty(lResult) Then
		LogException DTS_STEP, "Carrier Code " & lCarrierCode & " does not exist", 1, ""
		Main = DTSTransformstat_SkipRow
		Exit Function
	End If
	lBpID = DTSLookups("FindCustomerBP").Execute(lBPCode)
	If IsEmpty(lBpID) Then
		LogException DTS_STEP, "ERROR - KVQ Customer code " & lBPCode & " not found in BUSINESSPARTNER table", 1, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	lBpID = CDbl( lBpID )
	' The customer should already exist:we can only update an existing customer, not add a new one
	lResult = DTSLookups("FindCustomer").Execute(lBpID)
	If IsEmpty(lResult) Then
		LogException DTS_STEP, "ERROR - Customer code " & CStr(lBpID) & " not found in CUSTOMER table", 1, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	DTSDestination("BUSINESSPARTNERID") = lBpID
	DTSDestination("CARRIERCODE") = lCarrierCode
	Main = DTSTransformstat_UpdateQuery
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