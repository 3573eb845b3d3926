S-- Links of business partners to their postal and delivery addresses; rows are only added.
if not exists (select * from sysobjects where id = object_id(N'[dbo].[BUSINESSPARTNERADDRESS]') and OBJECTPROPERTY(id, N'IsUserTable') = 1)
CREATE TABLE [dbo].[BUSINESSPARTNERADDRESS] (
   [BUSINESSPARTNERID] [numeric](18, 0) NOT NULL ,
   [ADDRESSID] [numeric](18, 0) NOT NULL ,
   CONSTRAINT [PK_BUSINESSPARTNERADDRESS] PRIMARY KEY CLUSTERED ([BUSINESSPARTNERID], [ADDRESSID]) ON [PRIMARY]
) ON [PRIMARY]
GO
