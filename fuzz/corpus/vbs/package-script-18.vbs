'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Sold-to BusinessPartners"
Function Main()
	Dim lBPCode, lAddrCode, lSourceBPData, lTargetBPID, lFound, lAddrID, lName, lCurrCode, lResult
	lBPCode = LTrim(DTSSource("Col001"))
	lAddrCode = LTrim(DTSSource("Col003"))
	lSourceBPData = DTSLookups("GetSourceBP").Execute(lBPCode)
	If IsEmpty(lSourceBPData) Then
		LogException DTS_STEP, "ERROR - BusinessPartner code " & lBPCode & " not found in source businesspartner table tempBUSINESSPARTNER", 1, ""
		Main = DTSTransformstat_SkipRow
		Exit Function
	End If
	lTargetBPID = DTSLookups("GetTargetBP").Execute(lBPCode)
	lFound = Not IsEmpty(lTargetBPID)
	lAddrID = DTSLookups("FindAddress").Execute(lAddrCode)
	If IsEmpty(lAddrID) Then
		LogException DTS_STEP, "Postal Address not found for customer", 0, ""
		lAddrID = Null
	End If
	lName = lSourceBPData(0)
	lCurrCode = lSourceBPData(1)
	If Not CheckRequiredFields(Array(lName, "Customer Name", lCurrCode, "Currency Code")) Then
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	lResult = DTSLookups("FindCurrency").Execute(lCurrCode)
	If IsEmpty(lResult) Then
		LogException DTS_STEP, "Currency Code " & lCurrCode & " does not exist", 1, ""
		Main = DTSTransformstat_SkipRow
		Exit Function
	End If
	If lFound Then DTSDestination("BUSINESSPARTNERID") = lTargetBPID
	DTSDestination("NAME") = lName
	DTSDestination("POSTALADDRESSID") = lAddrID
	DTSDestination("SOLDTOADDRESSID") = lAddrID
	DTSDestination("CURRENCYCODE") = lCurrCode
	DTSDestination("KVQCUSTOMERCODE") = lBPCode
	If lFound Then
		Main = DTSTransformstat_UpdateQuery
	Else
		Main = DTSTransformstat_InsertQuery
	End If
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