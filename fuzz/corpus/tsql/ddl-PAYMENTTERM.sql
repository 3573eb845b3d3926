S-- Payment terms: added by the terms import, never changed.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[PAYMENTTERM]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[PAYMENTTERM] (
   [PAYMENTTERMCODE] [nvarchar] (10) NOT NULL ,
   [DESCRIPTION] [nvarchar] (100) NULL ,
   [PAYMENTPERIOD] [smallint] NULL ,
   CONSTRAINT [PK_PAYMENTTERM] PRIMARY KEY CLUSTERED ([PAYMENTTERMCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
