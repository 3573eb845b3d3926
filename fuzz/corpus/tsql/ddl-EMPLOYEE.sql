S-- Employees: added or updated by the code-table import.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[EMPLOYEE]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[EMPLOYEE] (
   [EMPLOYEEID] [nvarchar] (6) NOT NULL ,
   [EMPLOYEENAME] [nvarchar] (32) NULL ,
   [DEPARTMENT] [nvarchar] (32) NULL ,
   [HOURSBYDAY] [float] NULL ,
   [DAYSBYWEEK] [float] NULL ,
   CONSTRAINT [PK_EMPLOYEE] PRIMARY KEY CLUSTERED ([EMPLOYEEID]) ON [PRIMARY]
) ON [PRIMARY]
GO
