-- An address that an earlier version of the customer import wrote: the address code in
-- SHORTDESCRIPTION and the empty text in KVQADDRESSCODE. The customer import finds it and
-- gives it its code instead of adding the address again.
INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE)
VALUES ('NL', 'Jansen', '3511', 'A200', '')
