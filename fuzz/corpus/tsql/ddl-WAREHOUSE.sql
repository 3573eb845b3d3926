S-- Warehouses: added or updated by the code-table import.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[WAREHOUSE]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[WAREHOUSE] (
   [WAREHOUSECODE] [nvarchar] (6) NOT NULL ,
   [KVQID] [numeric](18, 0) NULL ,
   [WAREHOUSEDESCRIPTION] [nvarchar] (30) NULL ,
   CONSTRAINT [PK_WAREHOUSE] PRIMARY KEY CLUSTERED ([WAREHOUSECODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
