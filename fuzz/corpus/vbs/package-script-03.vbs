'**********************************************************************
'  Visual Basic ActiveX Script
'************************************************************************
Function Main()
 Dim LogObj
 On Error Resume Next
     Set LogObj = DTSGlobalVariables("LogObj").Value
 if Err.Number <> 0 then
     LogObj = DTSGlobalVariables("LogObj")
 end if
 LogObj.Close
 Main = DTSTaskExecResult_Success
End Function