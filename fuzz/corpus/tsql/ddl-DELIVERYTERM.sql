S-- Delivery terms: added by the terms import, never changed.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[DELIVERYTERM]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[DELIVERYTERM] (
   [DELIVERYTERMCODE] [nvarchar] (10) NOT NULL ,
   [DESCRIPTION] [nvarchar] (100) NULL ,
   [CASHONDELIVERY] [bit] NOT NULL ,
   [CARRIAGEPAID] [bit] NOT NULL ,
   [POINTOFTITLEPASSAGE] [tinyint] NOT NULL ,
   CONSTRAINT [PK_DELIVERYTERM] PRIMARY KEY CLUSTERED ([DELIVERYTERMCODE]) ON [PRIMARY]
) ON [PRIMARY]
GO
