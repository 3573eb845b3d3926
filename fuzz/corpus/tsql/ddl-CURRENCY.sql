S-- Currencies: inserted or updated by the currency import, flags reset on each of its runs.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[CURRENCY]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[CURRENCY] (
   [CURRENCYCODE] [char] (3) NOT NULL ,
   [CURRENCYNAME] [varchar] (30) NOT NULL ,
   [HOMECURRENCY] [bit] NOT NULL ,
   [EURO] [bit] NOT NULL ,
   [EPC] [bit] NOT NULL ,
   [DECIMALS] [smallint] NOT NULL ,
   [LOCALEID] [int] NULL ,
   CONSTRAINT [PK_CURRENCY] PRIMARY KEY CLUSTERED ([CURRENCYCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
