S-- Manufacturers: added or updated by the product import.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[MANUFACTURER]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[MANUFACTURER] (
   [MANUFACTURERID] [char] (10) NOT NULL ,
   [MANUFACTURERNAME] [varchar] (30) NOT NULL ,
   CONSTRAINT [PK_MANUFACTURER] PRIMARY KEY CLUSTERED ([MANUFACTURERID]) ON [PRIMARY]
) ON [PRIMARY]
GO
