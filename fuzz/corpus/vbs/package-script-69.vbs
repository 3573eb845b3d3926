'**********************************************************************
'  Visual Basic Transformation Script
'************************************************************************
Function Main()
   const DTS_STEP = "Import Payment Terms"
	Dim lPaymentTermCode, lResult, lFound, lPayPeriod, lPeriodType
	lPaymentTermCode = Trim(DTSSource("Col001"))
	DTSDestination("PAYMENTTERMCODE") = lPaymentTermCode
	lResult = DTSLookups("FindKey").Execute(lPaymentTermCode)
	lFound = Not IsEmpty(lResult)
	If lFound Then
		LogException DTS_STEP, "WARNING - Payment Term  (" & lPaymentTermCode & ") already present. Hence skipped", 1, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	DTSDestination("DESCRIPTION") = DTSSource("Col002")
	' Period type 1: days, 2: months of 30 days, 3: fiscal periods, kept as days.
	lPayPeriod = Trim(DTSSource("Col003"))
	lPeriodType = CInt(Trim(DTSSource("Col004")))
	If lPeriodType = 2 Then
		lPayPeriod = lPayPeriod * 30
	End If
	DTSDestination("PAYMENTPERIOD") = lPayPeriod
	If lPeriodType = 3 Then
		LogException DTS_STEP, "WARNING - Unknown Payment Period Type for Payment Term  (" & lPaymentTermCode & ").  Assumed as days.", 0, ""
	End If
	Main = DTSTransformStat_OK
End Function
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