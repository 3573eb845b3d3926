S-- Work centres: added or updated by the code-table import.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[WORKCENTER]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[WORKCENTER] (
   [WORKCENTERCODE] [nvarchar] (6) NOT NULL ,
   [KVQID] [numeric](18, 0) NULL ,
   [WORKCENTERDESCRIPTION] [nvarchar] (30) NULL ,
   [COSTCENTER] [bit] NOT NULL ,
   CONSTRAINT [PK_WORKCENTER] PRIMARY KEY CLUSTERED ([WORKCENTERCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
