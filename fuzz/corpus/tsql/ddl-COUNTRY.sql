S-- Countries: added by the common reference data import, never changed.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[COUNTRY]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[COUNTRY] (
   [COUNTRYCODE] [char] (3) NOT NULL ,
   [COUNTRYNAME] [varchar] (30) NOT NULL ,
   CONSTRAINT [PK_COUNTRY] PRIMARY KEY CLUSTERED ([COUNTRYCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
