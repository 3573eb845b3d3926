'**********************************************************************
'  Visual Basic Transformation Script
'************************************************************************
Function Main()
   const DTS_STEP = "Import Delivery Terms"
	Dim lDeliveryTermCode, lResult, lFound, lCash, lCarriage
	lDeliveryTermCode = Trim(DTSSource("Col001"))
	lResult = DTSLookups("FindKey").Execute(lDeliveryTermCode)
	lFound = Not IsEmpty(lResult)
	If lFound Then
		LogException DTS_STEP, "WARNING - Delivery Term  (" & lDeliveryTermCode & ") already present. Hence skipped", 1, ""
		Main = DTSTransformStat_SkipRow
		Exit Function
	End If
	DTSDestination("DELIVERYTERMCODE") = lDeliveryTermCode
	DTSDestination("DESCRIPTION") = DTSSource("Col002")
	' The ERP's 1 means yes; every other code means no.
	lCash = CInt(Trim(DTSSource("Col003")))
	If lCash = 1 Then
		DTSDestination("CASHONDELIVERY") = 1
	Else
		DTSDestination("CASHONDELIVERY") = 0
	End If
	lCarriage = CInt(Trim(DTSSource("Col004")))
	If lCarriage = 1 Then
		DTSDestination("CARRIAGEPAID") = 1
	Else
		DTSDestination("CARRIAGEPAID") = 0
	End If
	DTSDestination("POINTOFTITLEPASSAGE") = CInt(Trim(DTSSource("Col005")))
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