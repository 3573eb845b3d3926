'**********************************************************************
'  Visual Basic Transformation Script
'  Copy each source column to the
'  destination column
'************************************************************************
Const DTS_STEP = "Import Supplier Addresses"
Function Main()
   ' The address code for this supplier, without leading blanks
   Dim lAddressCode
   lAddressCode = LTrim(DTSSource("Col002"))
   ' The staged ERP address of that code; without one the row is skipped
   Dim lSourceAddressData
   lSourceAddressData = DTSLookups("GetSourceAddress").Execute(lAddressCode)
   If IsEmpty(lSourceAddressData) Then
       LogException DTS_STEP, "ERROR - Address code " & lAddressCode & " not found in source address table tempADDRESS", 1, ""
       Main = DTSTransformstat_SkipRow
       Exit Function
   End If
   ' The address row that holds the code, else a row of an earlier version
   Dim lTargetAddressID, lFound
   lTargetAddressID = DTSLookups("GetTargetAddress").Execute(lAddressCode)
   If IsEmpty(lTargetAddressID) Then
       lTargetAddressID = DTSLookups("GetTargetAddressAlt").Execute(lAddressCode)
   End If
   lFound = Not IsEmpty(lTargetAddressID)
   ' The staged fields, in the column order of GetSourceAddress
   Dim lCountryCode, lName1, lName2, lAddr1, lAddr2, lCity1, lCity2, lState, lZip, lPhone, lFax
   lCountryCode = lSourceAddressData(0)
   lName1 = lSourceAddressData(1)
   lName2 = lSourceAddressData(2)
   lAddr1 = lSourceAddressData(3)
   lAddr2 = lSourceAddressData(4)
   lCity1 = lSourceAddressData(5)
   lCity2 = lSourceAddressData(6)
   lState = lSourceAddressData(7)
   lZip = lSourceAddressData(8)
   lPhone = lSourceAddressData(9)
   lFax = lSourceAddressData(10)
   ' An update finds its row by the id
   If lFound Then
       DTSDestination("ADDRESSID") = lTargetAddressID
   End If
   ' The country, USA where the ERP gives none
   If IsNull(lCountryCode) Then
       DTSDestination("COUNTRYCODE") = "USA"
   Else
       DTSDestination("COUNTRYCODE") = LTrim(lCountryCode)
   End If
   ' Names, streets, cities and state as staged
   DTSDestination("NAME1") = lName1
   DTSDestination("NAME2") = lName2
   DTSDestination("STREET1") = lAddr1
   DTSDestination("STREET2") = lAddr2
   DTSDestination("CITY1") = lCity1
   DTSDestination("CITY2") = lCity2
   DTSDestination("STATEPROVINCE") = lState
   ' The zip code is required: empty where the ERP gives none
   If IsNull(lZip) Then
       DTSDestination("ZIPCODE") = ""
   Else
       DTSDestination("ZIPCODE") = lZip
   End If
   DTSDestination("PHONE") = lPhone
   DTSDestination("FAX") = lFax
   ' The ERP code by which later runs find the address
   DTSDestination("KVQADDRESSCODE") = lAddressCode
   ' A new address is described by its name: the destination column is 16
   ' characters wide and the transformation cuts a longer name to them
   If Not lFound Then
       DTSDestination("SHORTDESCRIPTION") = lName1
   End If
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