'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Postal BusinessPartnerAddresses"
Function Main()
   Dim lBpID, lAddrID
   lBpID = DTSSource("BUSINESSPARTNERID")
   lAddrID = DTSSource("POSTALADDRESSID")
   if IsNull(lAddrID) then
           ' Skip this row
           Main = DTSTransformStat_SkipRow
           Exit Function
   end if
   ' Search for the BusinesPartnerAddress
   Dim lResult
   lResult = DTSLookups("FindKey").Execute(lBpID,lAddrID)
   if not IsArray(lResult) then
           ' BusinessPartnerAddress does not exist, add it
           DTSDestination("BUSINESSPARTNERID") = lBpID
           DTSDestination("ADDRESSID") = lAddrID
           Main = DTSTransformStat_OK
   else
           ' BusinessPartnerAddress already exists, skip this row
           Main = DTSTransformStat_SkipRow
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