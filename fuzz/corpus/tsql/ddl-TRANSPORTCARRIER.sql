S-- Transport carriers: added by the common reference data import; the customer import looks them up by code.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[TRANSPORTCARRIER]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[TRANSPORTCARRIER] (
   [CARRIERCODE] [char] (3) NOT NULL ,
   [CARRIERNAME] [varchar] (30) NOT NULL ,
   [URL] [varchar] (255) NULL ,
   CONSTRAINT [PK_TRANSPORTCARRIER] PRIMARY KEY CLUSTERED ([CARRIERCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
