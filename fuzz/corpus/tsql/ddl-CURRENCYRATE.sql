S-- Sales rates of the home currency, one row per currency and effective day; the
-- currency import derives EXPIRYDATE (Null until then, 2099-12-31 for the latest rate).
if not exists (select * from sysobjects where id = object_id(N'[dbo].[CURRENCYRATE]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[CURRENCYRATE] (
   [CURRENCYCODE] [char] (3) NOT NULL ,
   [EFFECTIVEDATE] [datetime] NOT NULL ,
   [EXPIRYDATE] [datetime] NULL ,
   [HOMESALESRATE] [numeric](18, 4) NULL ,
   [EUROSALESRATE] [numeric](12, 6) NULL ,
   [RATEFACTOR] [int] NOT NULL ,
   CONSTRAINT [PK_CURRENCYRATE] PRIMARY KEY CLUSTERED ([CURRENCYCODE], [EFFECTIVEDATE]) ON [PRIMARY]
) ON [PRIMARY]
GO
