'**********************************************************************
'  Visual Basic ActiveX Script
'************************************************************************
Const PATH = "D:\Quarn Logs\Quarn_2.6_2_ImportProductPriceData_7.1_web01"
Function Main()
 Dim lFso
 Set lFso = CreateObject("Scripting.FileSystemObject")
 If lFso.FolderExists(PATH) Then
     ' DeleteFile fails where no file matches: ExceptionLog.txt always does
     lFso.CreateTextFile(PATH & "\ExceptionLog.txt", True).Close
     lFso.DeleteFile PATH & "\*.txt"
 Else
     If Not lFso.FolderExists("D:\Quarn Logs") Then
         lFso.CreateFolder "D:\Quarn Logs"
     End If
     lFso.CreateFolder PATH
 End If
 Dim lLogObj
 Set lLogObj = lFso.CreateTextFile(PATH & "\ExceptionLog.txt", True)
 Set DTSGlobalVariables("LogObj").Value = lLogObj
 lLogObj.WriteLine "Package Version: " & DTSGlobalVariables("Version").Value
 lLogObj.WriteLine ""
 Main = DTSTaskExecResult_Success
End Function