'**********************************************************************
'  Visual Basic ActiveX Script
'************************************************************************
Function Main()
   If DTSGlobalVariables("RunImportCommodityData").Value Then
       RunPackage "Quarn_2.6_2_ImportCommodityData_7.1_web01"
   End If
   Main = DTSTaskExecResult_Success
End Function

Sub RunPackage( iPackName )
   Dim lPack, lSaPassword
   Set lPack = CreateObject("DTS.Package")
   lSaPassword = DTSGlobalVariables("SaPassword").Value
   lPack.LoadFromSQLServer "<test server folder>", "sa", lSaPassword, false, , , , iPackName, nothing
   lPack.Execute
End Sub