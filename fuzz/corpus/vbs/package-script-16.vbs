'**********************************************************************
'  Visual Basic ActiveX Script
'************************************************************************
Function Main()
 Dim LogObj
 Set LogObj = DTSGlobalVariables("LogObj").Value
 LogObj.Close
 Main = DTSTaskExecResult_Success
End Function