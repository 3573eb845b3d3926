S-- Addresses of business partners: written by the customer and supplier imports,
-- found by KVQADDRESSCODE (and, for rows of earlier versions, by SHORTDESCRIPTION).
if not exists (select * from sysobjects where id = object_id(N'[dbo].[ADDRESS]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
BEGIN
CREATE TABLE [dbo].[ADDRESS] (
   [ADDRESSID] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,
   [COUNTRYCODE] [nchar] (3) NOT NULL ,
   [NAME1] [nvarchar] (40) NULL ,
   [NAME2] [nvarchar] (40) NULL ,
   [STREET1] [nvarchar] (40) NULL ,
   [STREET2] [nvarchar] (40) NULL ,
   [CITY1] [nvarchar] (40) NULL ,
   [CITY2] [nvarchar] (40) NULL ,
   [STATEPROVINCE] [nvarchar] (40) NULL ,
   [ZIPCODE] [nvarchar] (11) NOT NULL ,
   [PHONE] [nchar] (20) NULL ,
   [FAX] [nchar] (20) NULL ,
   [SHORTDESCRIPTION] [nvarchar] (16) NOT NULL ,
   [KVQADDRESSCODE] [nvarchar] (16) NULL ,
   CONSTRAINT [PK_ADDRESS] PRIMARY KEY CLUSTERED ([ADDRESSID]) ON [PRIMARY]
) ON [PRIMARY]
CREATE INDEX [IDX_ADDRESS_KVQADDRESSCODE] ON [dbo].[ADDRESS]([KVQADDRESSCODE]) ON [PRIMARY]
CREATE INDEX [IDX_ADDRESS_SHORTDESCRIPTION] ON [dbo].[ADDRESS]([SHORTDESCRIPTION]) ON [PRIMARY]
END
GO
