local r = 1000
local rr = r * r
local count = 0
local x = 0
while x < r do
    local y = 0
    while y < r do
        if x * x + y * y < rr then
            count = count + 1
        end
        y = y + 1
    end
    x = x + 1
end
print(count)
