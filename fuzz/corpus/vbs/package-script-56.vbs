'**********************************************************************
'  Visual Basic ActiveX Script
'************************************************************************
Function Main()
 ' Global variables must be initialized before each package execution, because the
 ' last value of a variable is saved into the package: global variables persist
 ' across package runs.
 DTSGlobalVariables("HomeCurrency").Value = "<none>"
 Main = DTSTaskExecResult_Success
End Function