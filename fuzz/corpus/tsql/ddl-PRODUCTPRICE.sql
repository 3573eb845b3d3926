S-- Price history of the products: the price import appends a row whenever a price changes,
-- at most one per product, currency and day (a second change on the same day is refused
-- and arrives with the next day's run).
if not exists (select * from sysobjects where id = object_id(N'[dbo].[PRODUCTPRICE]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[PRODUCTPRICE] (
   [PRODUCTID] [numeric](18, 0) NOT NULL ,
   [EFFECTIVEDATE] [datetime] NOT NULL ,
   [CURRENCYCODE] [char] (3) NOT NULL ,
   [EXPIRYDATE] [datetime] NULL ,
   [PRICE] [numeric](18, 4) NOT NULL ,
   [DISCOUNTPERC] [numeric](5, 2) NULL ,
   [DISCOUNTAMOUNT] [numeric](18, 4) NULL ,
   CONSTRAINT [PK_PRODUCTPRICE] PRIMARY KEY CLUSTERED ([PRODUCTID], [CURRENCYCODE], [EFFECTIVEDATE]) ON [PRIMARY]
) ON [PRIMARY]
GO
-- A table made before the key existed gets it here. Where its rows already hold two prices
-- of one product, currency and day, the key cannot be added: the script fails and names them.
if object_id(N'[dbo].[PK_PRODUCTPRICE]') is null
ALTER TABLE [dbo].[PRODUCTPRICE] ADD CONSTRAINT [PK_PRODUCTPRICE] PRIMARY KEY CLUSTERED ([PRODUCTID], [CURRENCYCODE], [EFFECTIVEDATE]) ON [PRIMARY]
GO
