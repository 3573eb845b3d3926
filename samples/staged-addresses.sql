-- Addresses as the business-partner staging package would stage them.
INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, STREET1, CITY1, ZIPCODE, ADDRESSCODE)
VALUES ('DE', 'Muller GmbH', 'Hauptstrasse 1', 'Berlin', '10115', 'A100')
INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, STREET1, CITY1, ZIPCODE, ADDRESSCODE)
VALUES ('NL', 'Jansen BV', 'Dorpsstraat 2', 'Utrecht', '3511', 'A200')
GO
