'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Supplier BusinessPartners"
Function Main()
   ' The supplier's code and its address code, without leading blanks
   Dim lBPCode
   lBPCode = LTrim(DTSSource("Col001"))
   Dim lAddrCode
   lAddrCode = LTrim(DTSSource("Col002"))
   ' The staged partner; without one the row is skipped
   Dim lSourceBPData
   lSourceBPData = DTSLookups("GetSourceBP").Execute(lBPCode)
   If IsEmpty(lSourceBPData) Then
       LogException DTS_STEP, "ERROR - BusinessPartner code " & lBPCode & " not found in source businesspartner table tempBUSINESSPARTNER", 1, ""
       Main = DTSTransformstat_SkipRow
       Exit Function
   End If
   ' The supplier's row, if one holds the code
   Dim lTargetBPID
   lTargetBPID = DTSLookups("GetTargetBP").Execute(lBPCode)
   Dim lFound
   lFound = Not IsEmpty(lTargetBPID)
   ' The postal address; an unknown one is written as NULL
   Dim lAddrID
   lAddrID = DTSLookups("FindAddress").Execute(lAddrCode)
   If IsEmpty(lAddrID) Then
       LogException DTS_STEP, "Address not found for supplier", 0, ""
       lAddrID = Null
   End If
   ' Name and currency of the staged partner
   Dim lName
   lName = lSourceBPData(0)
   Dim lCurrCode
   lCurrCode = lSourceBPData(1)
   ' A currency that CURRENCY does not hold is written as NULL
   If Not IsNull(lCurrCode) Then
       Dim lResult
       lResult = DTSLookups("FindCurrency").Execute(lCurrCode)
       If IsEmpty(lResult) Then
           LogException DTS_STEP, "Currency code " & lCurrCode & " does not exist", 0, ""
           lCurrCode = Null
       End If
   End If
   ' An update finds its row by the id
   If lFound Then
       DTSDestination("BUSINESSPARTNERID") = lTargetBPID
   End If
   DTSDestination("NAME") = lName
   DTSDestination("POSTALADDRESSID") = lAddrID
   DTSDestination("CURRENCYCODE") = lCurrCode
   DTSDestination("KVQSUPPLIERCODE") = lBPCode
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