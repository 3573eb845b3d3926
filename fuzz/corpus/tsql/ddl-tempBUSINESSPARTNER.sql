S-- Staging table of all ERP business partners. The staging package drops and
-- re-creates it with this same text on every run.
if exists (select * from sysobjects where id = object_id(N'[dbo].[tempBUSINESSPARTNER]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
drop table [dbo].[tempBUSINESSPARTNER]
GO
CREATE TABLE [dbo].[tempBUSINESSPARTNER] (
   [BUSINESSPARTNERID] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,
   [NAME] [nvarchar] (32) NOT NULL ,
   [BUSINESSPARTNERCODE] [nvarchar] (20) NULL ,
   [CURRENCYCODE][nchar](3)NULL
)
GO
ALTER TABLE [dbo].[tempBUSINESSPARTNER] WITH NOCHECK ADD 
   CONSTRAINT [PK_tempBUSINESSPARTNER] PRIMARY KEY  CLUSTERED 
   (
       [BUSINESSPARTNERID]
   )  ON [PRIMARY] 
GO
CREATE  INDEX [IDX_tempBUSINESSPARTNERCODE] ON [dbo].[tempBUSINESSPARTNER]([BUSINESSPARTNERCODE]) ON [PRIMARY]
GO
