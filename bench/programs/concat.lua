local total = 0
local round = 0
while round < 1500 do
    local s = ""
    local k = 0
    while k < 800 do
        s = s .. tostring(k) .. ","
        k = k + 1
    end
    total = total + #s
    round = round + 1
end
print(total)
