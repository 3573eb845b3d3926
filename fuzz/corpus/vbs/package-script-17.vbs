'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Customer Postal Addresses"
Function Main()
	Dim lAddressCode, lSource, lAddressId
	lAddressCode = LTrim(DTSSource("Col003"))
	lSource = DTSLookups("GetSourceAddress").Execute(lAddressCode)
	If IsEmpty(lSource) Then
		LogException DTS_STEP, "ERROR - Address code " & lAddressCode & " not found in source address table tempADDRESS", 1, ""
		Main = DTSTransformstat_SkipRow
		Exit Function
	End If
	lAddressId = DTSLookups("GetTargetAddress").Execute(lAddressCode)
	If IsEmpty(lAddressId) Then lAddressId = DTSLookups("GetTargetAddressAlt").Execute(lAddressCode)
	If Not IsEmpty(lAddressId) Then DTSDestination("ADDRESSID") = lAddressId
	If IsNull(lSource(0)) Then
		DTSDestination("COUNTRYCODE") = "USA"
	Else
		DTSDestination("COUNTRYCODE") = LTrim(lSource(0))
	End If
	DTSDestination("NAME1") = lSource(1)
	DTSDestination("NAME2") = lSource(2)
	DTSDestination("STREET1") = lSource(3)
	DTSDestination("STREET2") = lSource(4)
	DTSDestination("CITY1") = lSource(5)
	DTSDestination("CITY2") = lSource(6)
	DTSDestination("STATEPROVINCE") = lSource(7)
	If IsNull(lSource(8)) Then
		DTSDestination("ZIPCODE") = ""
	Else
		DTSDestination("ZIPCODE") = lSource(8)
	End If
	DTSDestination("PHONE") = lSource(9)
	DTSDestination("FAX") = lSource(10)
	DTSDestination("KVQADDRESSCODE") = lAddressCode
	If IsEmpty(lAddressId) Then
		DTSDestination("SHORTDESCRIPTION") = Left(lSource(1), 16)
		Main = DTSTransformstat_InsertQuery
	Else
		Main = DTSTransformstat_UpdateQuery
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