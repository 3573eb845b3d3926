'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Workcenter codes"
Function Main()
   Dim lWorkcenterCode, lWorkcenterDescription
   lWorkcenterCode = DTSSource("Col001")
   lWorkcenterDescription = DTSSource("Col002")
   if not CheckRequiredFields( Array( lWorkcenterCode, "Workcenter Code", lWorkcenterDescription, "Workcenter Description" ) ) then
      Main = DTSTransformStat_SkipRow
      exit function
   end if
   ' Search for the work center
   Dim lResult, lFound
   lResult = DTSLookups("FindKey").Execute(lWorkcenterCode)
   if IsEmpty(lResult) then
      lFound = false
   else
      lFound = true
   end if
   DTSDestination("WORKCENTERCODE") = lWorkcenterCode
   DTSDestination("WORKCENTERDESCRIPTION") = lWorkcenterDescription
   DTSDestination("COSTCENTER") = 0
   ''DTSDestination("KVQID") = DTSSource("Col003")
   if lFound then
      Main = DTSTransformstat_UpdateQuery
   else
      Main = DTSTransformstat_InsertQuery
   end if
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