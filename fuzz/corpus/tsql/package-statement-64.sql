Tif exists (select * from sysobjects where id = object_id(N'[dbo].[tempADDRESS]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[tempADDRESS]
GO
CREATE TABLE [dbo].[tempADDRESS] (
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
   [ADDRESSCODE] [nvarchar] (9) NOT NULL 
)
GO
ALTER TABLE [dbo].[tempADDRESS] WITH NOCHECK ADD 
   CONSTRAINT [PK_tempADDRESS] PRIMARY KEY  CLUSTERED 
   (
       [ADDRESSID]
   )  ON [PRIMARY] 
GO
CREATE INDEX [IDX_tempADDRESSCODE] ON [dbo].[tempADDRESS]([ADDRESSCODE]) ON [PRIMARY]
GO