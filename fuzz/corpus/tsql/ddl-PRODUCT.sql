S-- Products: created and completed by the product import, found by part number and company.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[PRODUCT]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
BEGIN
CREATE TABLE [dbo].[PRODUCT] (
   [PRODUCTID] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,
   [PARTNUMBER] [nvarchar] (50) NOT NULL ,
   [PRODUCTDESCRIPTION] [nvarchar] (50) NOT NULL ,
   [UNITCODE] [nchar] (5) NOT NULL ,
   [COMPANYNR] [nchar] (3) NULL ,
   [TAXCODE] [nvarchar] (9) NULL ,
   [CONFIGURABLE] [bit] NOT NULL ,
   [SERVICEITEM] [bit] NOT NULL DEFAULT (0) ,
   [DISABLED] [bit] NOT NULL DEFAULT (0) ,
   [COMMODITYCODE] [nvarchar] (50) NULL ,
   [MANUFACTURERID] [nchar] (10) NULL ,
   [BUSINESSPARTNERID] [numeric](18, 0) NULL ,
   [DELIVERYLEADTIME] [int] NULL ,
   CONSTRAINT [PK_PRODUCT] PRIMARY KEY CLUSTERED ([PRODUCTID]) ON [PRIMARY]
) ON [PRIMARY]
CREATE INDEX [IDX_PRODUCT_PARTNUMBER] ON [dbo].[PRODUCT]([PARTNUMBER]) ON [PRIMARY]
END
GO
