local n = 15000000
local steps = 0
while n > 0 do
    n = n - 3
    steps = steps + 1
end
print(steps)
