S-- Units: added or updated by the product import.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[UNIT]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[UNIT] (
   [UNITCODE] [char] (5) NOT NULL ,
   [UNITDESCRIPTION] [varchar] (30) NOT NULL ,
   CONSTRAINT [PK_UNIT] PRIMARY KEY CLUSTERED ([UNITCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
