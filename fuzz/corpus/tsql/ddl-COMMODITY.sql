S-- Commodity codes: added by the commodity import, never changed.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[COMMODITY]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[COMMODITY] (
   [COMMODITYCODE] [varchar] (30) NOT NULL ,
   [DESCRIPTION] [varchar] (50) NULL ,
   CONSTRAINT [PK_COMMODITY] PRIMARY KEY CLUSTERED ([COMMODITYCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
