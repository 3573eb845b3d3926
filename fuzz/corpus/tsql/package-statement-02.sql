TINSERT 
INTO Employee (EmployeeID, EmployeeName, Department, HoursbyDay, 
DaysbyWeek) 
VALUES (?,?,?,?,?)