S-- Customers: one row per customer business partner, written by the customer import.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[CUSTOMER]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[CUSTOMER] (
   [BUSINESSPARTNERID] [numeric](18, 0) NOT NULL ,
   [CUSTOMERNAME] [varchar] (40) NOT NULL ,
   [ORDERDISCOUNTPERC] [numeric](5, 2) NULL ,
   [CARRIERCODE] [char] (3) NULL ,
   CONSTRAINT [PK_CUSTOMER] PRIMARY KEY CLUSTERED ([BUSINESSPARTNERID]) ON [PRIMARY]
) ON [PRIMARY]
GO
