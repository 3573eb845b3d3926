'**********************************************************************
'  Visual Basic ActiveX Script
'************************************************************************
Function Main()
	Dim lLogFile
	Set lLogFile = DTSGlobalVariables("LogObj").Value
	lLogFile.Close
	Main = DTSTaskExecResult_Success
End Function