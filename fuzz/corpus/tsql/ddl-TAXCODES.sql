S-- Tax codes: looked up by the product import; no package fills the table.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[TAXCODES]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[TAXCODES] (
   [TAXCODE] [nvarchar] (9) NOT NULL ,
   CONSTRAINT [PK_TAXCODES] PRIMARY KEY CLUSTERED ([TAXCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
