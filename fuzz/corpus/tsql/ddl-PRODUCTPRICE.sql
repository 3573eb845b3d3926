S-- Price history of the products: the price import appends a row whenever a price changes.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[PRODUCTPRICE]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
BEGIN
CREATE TABLE [dbo].[PRODUCTPRICE] (
   [PRODUCTID] [numeric](18, 0) NOT NULL ,
   [EFFECTIVEDATE] [datetime] NOT NULL ,
   [CURRENCYCODE] [char] (3) NOT NULL ,
   [EXPIRYDATE] [datetime] NULL ,
   [PRICE] [numeric](18, 4) NOT NULL ,
   [DISCOUNTPERC] [numeric](5, 2) NULL ,
   [DISCOUNTAMOUNT] [numeric](18, 4) NULL
) ON [PRIMARY]
CREATE INDEX [IDX_PRODUCTPRICE_PRODUCT] ON [dbo].[PRODUCTPRICE]([PRODUCTID], [CURRENCYCODE], [EFFECTIVEDATE]) ON [PRIMARY]
END
GO
