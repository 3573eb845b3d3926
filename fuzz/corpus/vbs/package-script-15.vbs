'**********************************************************************
'  Visual Basic ActiveX Script
'************************************************************************
Const PATH = "D:\Quarn Logs\Quarn_2.6_2_ImportCustomerData_7.1_web01"
Function Main()
	Dim lFso, lLogFile, lParts, lFolder, lIndex, lError, lErrorText
	Set lFso = CreateObject("Scripting.FileSystemObject")
	If lFso.FolderExists(PATH) Then
		' A folder without text files is no failure: only another error is raised again.
		On Error Resume Next
		lFso.DeleteFile PATH & "\*.txt", True
		lError = Err.Number
		lErrorText = Err.Description
		On Error GoTo 0
		If lError <> 0 And lError <> 53 Then Err.Raise lError, "CreateLogFile", lErrorText
	Else
		lParts = Split(PATH, "\")
		lFolder = lParts(0)
		For lIndex = 1 To UBound(lParts)
			lFolder = lFolder & "\" & lParts(lIndex)
			If Not lFso.FolderExists(lFolder) Then lFso.CreateFolder lFolder
		Next
	End If
	Set lLogFile = lFso.CreateTextFile(PATH & "\ExceptionLog.txt", True)
	Set DTSGlobalVariables("LogObj").Value = lLogFile
	lLogFile.WriteLine "Package Version: " & DTSGlobalVariables("Version").Value
	lLogFile.WriteLine ""
	Main = DTSTaskExecResult_Success
End Function